// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/own_sink_input.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/operation.h>
#include <pulse/proplist.h>
#include <pulse/volume.h>
#include <unistd.h>

#include <chrono>
#include <memory>

namespace own_sink_input {

namespace {

struct MainloopFree {
  void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};
struct ContextEnd {
  void operator()(pa_context* context) const {
    pa_context_disconnect(context);
    pa_context_unref(context);
  }
};
struct OperationUnref {
  void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};

// Runs `loop` until `done` or a few seconds have passed; true when `done`.
template <typename Done>
bool RunUntil(pa_mainloop* loop, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline || pa_mainloop_prepare(loop, 10'000) < 0 ||
        pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0) {
      return false;
    }
  }
  return true;
}

struct Listing {
  std::string pid = std::to_string(::getpid());
  std::optional<SinkInput> found;
};

void Take(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
  auto& listing = *static_cast<Listing*>(data);
  if (eol != 0 || info == nullptr) {
    return;
  }
  const char* pid = pa_proplist_gets(info->proplist, PA_PROP_APPLICATION_PROCESS_ID);
  if (pid == nullptr || listing.pid != pid) {
    return;
  }
  SinkInput input;
  input.index = info->index;
  void* state = nullptr;
  while (const char* key = pa_proplist_iterate(info->proplist, &state)) {
    if (const char* value = pa_proplist_gets(info->proplist, key)) {
      input.properties[key] = value;
    }
  }
  input.volume = static_cast<double>(pa_cvolume_max(&info->volume)) / PA_VOLUME_NORM;
  listing.found = std::move(input);
}

}  // namespace

ChildProcess Pactl(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{"pactl"};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return ChildProcess::run(command);
}

std::optional<SinkInput> Find() {
  const std::unique_ptr<pa_mainloop, MainloopFree> loop(pa_mainloop_new());
  const std::unique_ptr<pa_context, ContextEnd> context(
      pa_context_new(pa_mainloop_get_api(loop.get()), "sonavel-test-mixer"));
  if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    return std::nullopt;
  }
  const bool ready = RunUntil(loop.get(), [&] {
    const pa_context_state_t state = pa_context_get_state(context.get());
    return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
  });
  if (!ready || pa_context_get_state(context.get()) != PA_CONTEXT_READY) {
    return std::nullopt;
  }
  Listing listing;
  const std::unique_ptr<pa_operation, OperationUnref> listed(
      pa_context_get_sink_input_info_list(context.get(), Take, &listing));
  if (!listed || !RunUntil(loop.get(), [&] {
        return pa_operation_get_state(listed.get()) != PA_OPERATION_RUNNING;
      })) {
    return std::nullopt;
  }
  return listing.found;
}

std::string Property(const SinkInput& input, const std::string& name) {
  const auto found = input.properties.find(name);
  return found == input.properties.end() ? std::string() : found->second;
}

}  // namespace own_sink_input
