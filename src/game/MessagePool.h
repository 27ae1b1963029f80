// The message pool: a first-in first-out list of text lines made outside a
// script (level-ups, learned skills, class changes, battle texts). The
// interpreters and the battle scene move them into the message window.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

namespace kivo {

class TQyrMessagePool {
public:
    // Appends a line.
    void Add(const std::string& line);
    int32_t Count() const { return static_cast<int32_t>(FLines.size()); }
    // Returns and removes the first line; empty when the pool is empty.
    std::string Take();
    void Clear() { FLines.clear(); }

private:
    std::deque<std::string> FLines;
};

// The one pool; created by the main form after the game state.
extern TQyrMessagePool* MessagePool;

} // namespace kivo
