#pragma once

// The OpenGL context Qt WebEngine shares with the windows that show web
// pages, made when the engine is first needed instead of while the
// application object is made. Linking the engine has it make the context in
// that object's constructor (a start-up routine of the engine that leaves a
// context already set alone); on an X display that costs a start-up some
// 50 ms before its first window can show, nothing of the engine on screen.
namespace SharedGLContext {

// Before the application object: sets a context not made yet as the shared
// one (with Qt::AA_ShareOpenGLContexts), for ensureMade() to make. Done when
// this library is loaded, so every program linking it has it; later calls
// change nothing.
void reserve();
// Makes the reserved context, once, on the GUI thread; nothing when none was
// reserved. Called before the engine's first profile, and by the program once
// its first window painted.
void ensureMade();

} // namespace SharedGLContext
