#pragma once

class QRect;
class QWindow;

namespace engine {

// Puts a window of this process inside another of its windows (the host), at
// that geometry in the host's coordinates, as a child window of the host. A
// Wayland compositor shows no window inside a child window: there it goes
// into the host's top-level window instead, over the host, and keeps to the
// host's place.
void placeInside(QWindow *window, QWindow *host, const QRect &geometry);

// Gives a window its geometry in its host's coordinates (its parent's, unless
// it stands in the top-level window for a child of its host).
void setGeometryInHost(QWindow *window, const QRect &geometry);

}  // namespace engine
