#include "script/qv_matrix.h"

// Not held by the engine: the collector owns the matrix and its script table.
qv_matrix::qv_matrix() { m_engineOwned = false; }
