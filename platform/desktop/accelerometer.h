#pragma once
// The desktop's accelerometer: readings in g delivered to its delegate on the main thread, one
// per update interval, through the main run loop. A device held still reads the rest value
// (0, -1, 0); keys tilt it (the reading eases toward the tilt, a twentieth of a g per reading,
// so that tilting never reads as a shake) and a shake makes the reading jump by 1.5 g once and
// ease back, a tenth of a g per reading. Main thread only.

#include <functional>

namespace desktop {

class RunLoop;

class Accelerometer {
public:
    using Delegate = std::function<void(double x, double y, double z)>;

    static constexpr double kRestX = 0, kRestY = -1, kRestZ = 0;

    // Readings start at the interval once a delegate is set on a loop; none stops them.
    void SetDelegate(Delegate delegate, RunLoop& loop);
    void UpdateInterval(double seconds);
    double UpdateInterval() const { return m_interval; }

    // The tilt the readings move toward, in g, added to the rest value.
    void Tilt(double dx, double dy);
    void Level();
    void Shake();

    // The next reading, as a tick of the loop delivers it.
    void Read(double& x, double& y, double& z);

private:
    void Tick();

    Delegate m_delegate;
    RunLoop* m_loop = nullptr;
    int m_timer = 0;
    double m_interval = 0.1;
    double m_targetX = 0, m_targetY = 0;
    double m_tiltX = 0, m_tiltY = 0;
    double m_shake = 0;
};

// The device's one accelerometer.
Accelerometer& SharedAccelerometer();

}  // namespace desktop
