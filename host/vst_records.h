#pragma once

// Records that travel between host and plug-in by address only. Nothing in this project reads
// or writes their contents, so they stay incomplete types: a pointer to one can be passed on,
// never dereferenced.
struct VstEvents;
struct VstPinProperties;
struct VstTimeInfo;
struct VstOfflineTask;
struct VstAudioFile;
struct VstVariableIo;
struct VstParameterProperties;
struct MidiProgramName;
struct MidiProgramCategory;
struct MidiKeyName;
struct VstPatchChunkInfo;
struct VstFileSelect;
