// gmDebugger: the machine library's debugger object. Hosts construct and destroy it with their
// machine; it is never connected and does nothing.
#pragma once

class gmDebugger
{
public:
  gmDebugger() {}
  ~gmDebugger() {}
};
