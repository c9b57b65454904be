// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <initializer_list>
#include <string>

// The files this process has mapped whose path holds one of `parts` (letter
// case aside), one per line; empty when there are none. A library or font
// that was loaded is mapped, so this tells what a piece of work loaded.
std::string MappedFiles(std::initializer_list<const char*> parts);
