-- A headless Ardour session for the tests, run by ardour7-lua on the Dummy backend:
--   ardour7-lua session.lua FOLDER UNIQUE_ID DMXFRAME ROLL_SECONDS
-- makes a new session in FOLDER, puts the VST 2 plug-in with UNIQUE_ID (in decimal) on a stereo
-- track, automates parameter 0 (DMX channel 1) from 0 to 1 over two seconds, sets parameter 1
-- (channel 2) to 0.5 without automation, and rolls the transport for ROLL_SECONDS. While it
-- rolls it reads the shared block with the DMX frame reader DMXFRAME (an empty text: not at all)
-- and prints one line per look:
--   sample POSITION_BEFORE POSITION_AFTER CHANNEL_1 CHANNEL_2
-- the transport position in samples just before and just after the look, and the two raw
-- entries ("none" when the block could not be read). It also prints "session RATE BLOCK" once
-- the session exists and "rolled POSITION" once the transport has stopped again; "error WHAT"
-- and exit code 1 when something fails.
--
-- Ardour objects are held only inside functions, and garbage is collected before the session is
-- closed: a reference that outlives the session can keep ardour7-lua from ever closing it.

local folder, uniqueId, dmxframe, rollSeconds = arg[1], arg[2], arg[3], tonumber(arg[4])
local rampSeconds = 2
local lookEvery = 100000 -- microseconds

local function fail(what)
  print("error " .. what)
  io.stdout:flush()
  os.exit(1)
end

local function startEngine()
  if AudioEngine:set_backend("None (Dummy)", "", ""):isnil() then
    fail("no Dummy backend: hide-dummy-backend must be 0 in Ardour's configuration")
  end
  if AudioEngine:start(false) ~= 0 then fail("the Dummy backend did not start") end
end

local function addPlugin()
  local tracks = Session:new_audio_track(2, 2, nil, 1, "Lights",
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  if tracks:empty() then fail("no track was made") end
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, uniqueId, ARDOUR.PluginType.LXVST, "")
  if plugin:isnil() then fail("Ardour knows no VST 2 plug-in with ID " .. uniqueId) end
  if tracks:front():add_processor_by_index(plugin, 0, nil, true) ~= 0 then
    fail("the plug-in could not be put on the track")
  end
  local rate = Session:nominal_sample_rate()
  local ramp = plugin:to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, 0), false)
  ramp:alist():add(Temporal.timepos_t(0), 0.0, false, false)
  ramp:alist():add(Temporal.timepos_t(rampSeconds * rate), 1.0, false, false)
  ramp:set_automation_state(ARDOUR.AutoState.Play)
  if not ARDOUR.LuaAPI.set_processor_param(plugin, 1, 0.5) then
    fail("parameter 1 could not be set")
  end
end

-- The raw entries of channels 1 and 2, as the frame reader prints them in JSON.
local function lookAtBlock()
  local reader = io.popen(dmxframe .. " --json --channels 1-2")
  local text = reader:read("a")
  reader:close()
  local first = text:match('"channel":1,"raw":([^,}]+)') or "none"
  local second = text:match('"channel":2,"raw":([^,}]+)') or "none"
  return first, second
end

local function now() return ARDOUR.LuaAPI.monotonic_time() end

local function roll()
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  local started = now()
  while not Session:transport_rolling() and now() - started < 5000000 do
    ARDOUR.LuaAPI.usleep(1000)
  end
  if not Session:transport_rolling() then fail("the transport did not start") end
  started = now()
  while now() - started < rollSeconds * 1000000 do
    ARDOUR.LuaAPI.usleep(lookEvery)
    if dmxframe ~= "" then
      local before = Session:transport_sample()
      local first, second = lookAtBlock()
      print(string.format("sample %d %d %s %s", before, Session:transport_sample(), first, second))
    end
  end
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  started = now()
  while Session:transport_rolling() and now() - started < 5000000 do
    ARDOUR.LuaAPI.usleep(1000)
  end
  print(string.format("rolled %d", Session:transport_sample()))
end

startEngine()
if not create_session(folder, "lights", 48000) then fail("no session was made in " .. folder) end
print(string.format("session %d %d", Session:nominal_sample_rate(), Session:get_block_size()))
addPlugin()
collectgarbage()
roll()
collectgarbage()
close_session()
io.stdout:flush()
