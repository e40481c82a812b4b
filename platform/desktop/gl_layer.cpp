#include "gl_layer.h"

#include <GL/glx.h>

namespace desktop {

bool MakeCurrent(GLLayer const& layer) {
    if (!layer.display || !layer.window || !layer.context) return false;
    return glXMakeCurrent(static_cast<Display*>(layer.display), layer.window,
                          static_cast<GLXContext>(layer.context)) == True;
}

void Release(GLLayer const& layer) {
    if (layer.display) glXMakeCurrent(static_cast<Display*>(layer.display), None, nullptr);
}

}  // namespace desktop
