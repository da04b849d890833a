// Test helper, preloaded ahead of apitrace's GLX wrapper into the traced run of the demo.
//
// apitrace records GLX calls by answering for libGL.so.1: a program that opens it with dlopen
// is handed the tracer instead. GLFW 3.4 opens libGLX.so.0 first, and takes glXSwapBuffers,
// glXMakeCurrent and the rest from there, past the tracer: the trace would hold no frame and
// no release of the context. Asked for libGLX.so.0, this opens libGL.so.1 instead, which has
// the same GLX functions (and hands them on to libGLX), and so reaches the tracer. GLFW 3.3
// opens libGL.so.1 itself and is not affected.
#include <dlfcn.h>

#include <cstring>

extern "C" void* dlopen(const char* file, int flags)
{
    using Open = void* (*)(const char*, int);
    static const Open nextOpen = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "dlopen"));
    if (file != nullptr && std::strcmp(file, "libGLX.so.0") == 0) {
        file = "libGL.so.1";
    }
    return nextOpen(file, flags);
}
