#pragma once

#include <atomic>

/** Something whose OpenGL drawing takes an extra scale factor on top of the context's own
    (a host's zoom). The editor's renderer multiplexer hands it over before each frame. */
class ExtraScaleFacorReceiver
{
public:
    virtual ~ExtraScaleFacorReceiver() = default;
    virtual void setExtraScaleFactor (double factor) = 0;

protected:
    std::atomic<double> extraScaleFactor { 1.0 };  // written on the message thread, read by the drawing thread
};
