#pragma once

namespace Kestrum {

// What the menus' event handlers ask of the application: the open leaderboard menu, the tally screen and the
// HUD, which the application owns.
class MenuService {
public:
    virtual ~MenuService() = default;
};

} // namespace Kestrum
