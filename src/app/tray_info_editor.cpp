// SPDX-License-Identifier: GPL-3.0-or-later
// The panel's cd config action: opens the CD information editor.

#include "app/program_state.h"
#include "app/tray.h"
#include "cdaudio/device/command_words.h"
#include "cdaudio/device/device_commands.h"

void tray::OpenInfoEditor() {
  // From now on the disc scan only rewrites the menu's captions.
  services_.state.MenuBuilt = true;

  // Quiet, so the user hears only the tracks picked in the editor's list. A
  // device that refuses the command does not keep the editor from opening.
  SendIgnoringFailure(MMControl1, CommandWord::kStopCapitalised);

  // An editor that is open already keeps the user's unsaved edits.
  info& editor =
      infoWindow.isLoaded() ? *infoWindow.get() : infoWindow.load(static_cast<EditorHost&>(*this));
  editor.setWindowState(editor.windowState() & ~Qt::WindowMinimized);
  editor.show();
  editor.raise();
  editor.activateWindow();
}
