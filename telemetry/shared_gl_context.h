// The OpenGL context the web engine shares with the program, made when the
// map first needs it rather than at every start.
#pragma once

namespace dashview {

// Makes Qt's global shared OpenGL context unless there is one, before the
// web engine is loaded (it looks for the context when it starts). False
// when no OpenGL context can be made.
bool EnsureSharedGlContext();

} // namespace dashview
