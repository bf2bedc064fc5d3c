#include "frame.h"

#include <allegro.h>
#include <alleggl.h>
#include <GL/gl.h>

namespace vxm {

void setFixedGlState()
{
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
}

void renderFrame()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    allegro_gl_flip();
}

} // namespace vxm
