/*
 * A run-loop timer calls Tick, which takes one reading through Read and hands it to the delegate.
 * Tilt, Level and Shake deliver nothing themselves: they change the state that the next Read works
 * from.
 */
#include "desktop/accelerometer.h"

#include <algorithm>

#include "desktop/run_loop.h"

namespace desktop {

namespace {

double Toward(double value, double target, double step) {
    return value < target ? std::min(value + step, target) : std::max(value - step, target);
}

}  // namespace

void Accelerometer::SetDelegate(Delegate delegate, RunLoop& loop) {
    // The old timer is removed from the loop it was added to, so this comes before m_loop changes.
    if (m_loop && m_timer) m_loop->RemoveTimer(m_timer);
    m_delegate = std::move(delegate);
    m_loop = &loop;
    m_timer = m_delegate ? loop.AddTimer(m_interval, [this] { Tick(); }, RunLoop::Now()) : 0;
}

void Accelerometer::UpdateInterval(double seconds) {
    m_interval = seconds;
    if (m_loop && m_timer) m_loop->SetInterval(m_timer, seconds, RunLoop::Now());
}

void Accelerometer::Tilt(double dx, double dy) {
    m_targetX = std::clamp(m_targetX + dx, -1.0, 1.0);
    m_targetY = std::clamp(m_targetY + dy, -1.0, 1.0);
}

void Accelerometer::Level() { m_targetX = m_targetY = 0; }

void Accelerometer::Shake() { m_shake = 1.5; }

void Accelerometer::Read(double& x, double& y, double& z) {
    m_tiltX = Toward(m_tiltX, m_targetX, 0.05);
    m_tiltY = Toward(m_tiltY, m_targetY, 0.05);
    x = kRestX + m_tiltX + m_shake;
    y = kRestY + m_tiltY;
    z = kRestZ;
    // The decay follows the reading, so the first one after a shake carries the full 1.5.
    m_shake = std::max(0.0, m_shake - 0.1);
}

void Accelerometer::Tick() {
    double x, y, z;
    Read(x, y, z);
    if (m_delegate) m_delegate(x, y, z);
}

Accelerometer& SharedAccelerometer() {
    static Accelerometer accelerometer;
    return accelerometer;
}

}  // namespace desktop
