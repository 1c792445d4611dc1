// A program of a kit user: makes the facade and asks it for the frame count,
// which is 0 before the kit is started.
#include <TessaroInterface.h>

#include <cstdio>

int main()
{
    TessaroInterface kit;
    const int frames = kit.GetDeviceCount();
    std::printf("frames before InitTouch: %d\n", frames);
    return frames == 0 ? 0 : 1;
}
