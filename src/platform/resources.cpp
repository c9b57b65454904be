#include "platform/resources.h"

#include <QtGlobal>

void InitialiseResources() {
  Q_INIT_RESOURCE(resources);
}
