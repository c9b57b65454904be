// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdio>

struct ApplicationInfo;
class MessageBox;
class RegistryStore;

// Makes the program the command that desktops run for the "play" verb of
// audio CDs: the default value of SOFTWARE\Classes\AudioCD\shell\play\command
// under HKEY_LOCAL_MACHINE, written only when it differs. A write that fails
// (error 26001, for a user who may not write the machine-wide registry) is
// reported on `errors` as one line, and start-up goes on.
void RegisterAutoPlayHandler(RegistryStore& store, const ApplicationInfo& application,
                             MessageBox& messageBox, std::FILE* errors = stderr);
