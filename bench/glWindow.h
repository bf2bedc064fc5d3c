// The OpenGL window the bench programs that draw frames open: windowed, at
// the switches' size, in the desktop's colour depth, as the battle asks for
// its own.
#pragma once

#include <allegro.h>
#include <alleggl.h>

#include "battle/presentation/windowOptions.h"

namespace vxm::bench {

inline bool openGlWindow()
{
    install_allegro_gl();
    allegro_gl_clear_settings();
    allegro_gl_set(AGL_Z_DEPTH, 16);
    allegro_gl_set(AGL_DOUBLEBUFFER, 1);
    const int desktop = desktop_color_depth() > 0 ? desktop_color_depth() : 32;
    allegro_gl_set(AGL_COLOR_DEPTH, desktop);
    allegro_gl_set(AGL_SUGGEST, AGL_Z_DEPTH | AGL_DOUBLEBUFFER | AGL_COLOR_DEPTH);
    set_color_depth(desktop);
    if (set_gfx_mode(GFX_OPENGL_WINDOWED, windowOptions().screenWidth, windowOptions().screenHeight, 0, 0) != 0)
        return false;
    allegro_gl_unset_allegro_mode();
    return true;
}

} // namespace vxm::bench
