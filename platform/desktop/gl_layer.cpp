#include "gl_layer.h"

#include <GL/glx.h>

namespace desktop {

void Attach(GLLayer& layer, unsigned long window) {
    layer.display = glXGetCurrentDisplay();
    layer.context = glXGetCurrentContext();
    layer.drawable = glXGetCurrentDrawable();
    layer.window = window;
}

// The driver swaps the drawable that was current when it started: a context made current on
// the plain window would draw into another drawable, and the window would stay black.
bool MakeCurrent(GLLayer const& layer) {
    if (!layer.display || !layer.drawable || !layer.context) return false;
    return glXMakeCurrent(static_cast<Display*>(layer.display), layer.drawable,
                          static_cast<GLXContext>(layer.context)) == True;
}

void Release(GLLayer const& layer) {
    if (layer.display) glXMakeCurrent(static_cast<Display*>(layer.display), None, nullptr);
}

}  // namespace desktop
