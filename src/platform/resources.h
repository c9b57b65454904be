#pragma once

// Registers the icons compiled into the program. The resources live in a static
// library, whose initialiser the linker would otherwise drop.
void InitialiseResources();
