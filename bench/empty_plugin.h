#pragma once

#include "host/aeffect.h"

// The floor of every call a host makes through a record: an effect record whose five functions
// do nothing at all. A host calls it exactly as it calls the plug-in's record (load the function
// from the record, call it indirectly), so the difference between the two is what the plug-in
// itself costs. The functions live in their own file, so the compiler cannot see their bodies at
// the call and must make a real indirect call.
AEffect* emptyPluginRecord() noexcept;

// A record whose dispatcher copies an 11-byte text into ptr and does nothing else: the floor of
// a text request such as a parameter name.
AEffect* copyingPluginRecord() noexcept;
