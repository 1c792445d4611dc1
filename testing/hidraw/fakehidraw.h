#pragma once

// Emulated /dev/hidrawN nodes for tests, inside the test process. Linked into
// a test executable, this file's open(), read(), write(), ioctl() and close()
// come before the C library's, so the code under test makes its real system
// calls on them: opening a plugged node gives one end of a SOCK_SEQPACKET
// socket pair (one whole report per read and write, poll() works), and the
// device is played on the other end by a thread of its own.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace fakehidraw {

// Plays the device for one open of a node: `deviceFd` reads what the host
// wrote and writes what the host will read. Return once a read gives 0 or
// less (the host closed its end, or the node was unplugged).
using ServeFunction = std::function<void(int deviceFd)>;

// Makes /dev/hidraw<node> exist with these ids and name (node 0 to 255).
void plug(int node, uint16_t vendorId, uint16_t productId, const std::string& name, ServeFunction serve);
// Unplugs it: later opens fail with ENOENT; reads, writes and ioctls on open
// descriptors fail with EIO and blocked reads wake up. Returns once the
// node's device threads have ended.
void unplug(int node);
// Sends one report to every open descriptor of the node (dropped where the
// host's queue is full).
void sendToHosts(int node, const void* report, size_t length);
// Lets only the next `opens` opens of the node succeed, also across plugging;
// later ones fail with EACCES.
void limitOpens(int node, int opens);
// Number of opens of the node so far.
int openCount(int node);
// Host descriptors of emulated nodes that are open now.
int openDescriptors();
// Unplugs every node and forgets them.
void reset();

}  // namespace fakehidraw
