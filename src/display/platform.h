// Start and end of the SDL library for the whole engine.
#pragma once

// Sets the window position request, initialises every SDL subsystem,
// arranges for SDL to be shut at exit and makes SDL's tick counter the
// engine's clock.
void platform_start();
