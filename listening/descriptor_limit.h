#pragma once
// Every client costs a server one or two descriptors: a classroom can outgrow the usual soft
// limit of 1024 long before the hard limit, so a server takes all the hard limit allows.
namespace tavrin::listening {

// Raises the soft RLIMIT_NOFILE to the hard limit; nothing changes when that fails.
void raiseDescriptorLimit();

} // namespace tavrin::listening
