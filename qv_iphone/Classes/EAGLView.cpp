#include "EAGLView.h"

EAGLView::EAGLView() : m_layer(nullptr) {}
