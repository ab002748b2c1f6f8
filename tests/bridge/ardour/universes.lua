-- A headless Ardour session with the live plug-in on two tracks, one per universe, run by
-- ardour7-lua on the Dummy backend:
--   ardour7-lua universes.lua FOLDER UNIQUE_ID ROLL_SECONDS make|open
-- "make" makes a new session in FOLDER with two stereo tracks, each with the VST 2 plug-in with
-- UNIQUE_ID (in decimal). Track 1 stays on universe 1 (its parameter 512 set to 0), track 2 goes
-- to universe 2 (1/63). Parameter 0 (DMX channel 1) rises from 0 to 1 over two seconds on track
-- 1 and falls from 1 to 0 on track 2; parameter 1 (channel 2) stands at 0.25 on track 1 and at
-- 0.75 on track 2, without automation. The session is rolled, saved and closed.
-- "open" opens the session saved in FOLDER, prints each track's parameter 512 as it came back:
--   universe TRACK VALUE
-- and rolls it again. While the transport rolls the script reads both universes' blocks
-- (/dev/shm/dmx512map_ruk and /dev/shm/dmx512map_ruk_2) every 100 ms and prints one line per look:
--   sample POSITION_BEFORE POSITION_AFTER U1_CHANNEL_1 U1_CHANNEL_2 U2_CHANNEL_1 U2_CHANNEL_2
-- the transport position in samples just before and just after the look and the four raw
-- entries ("none" for a block that could not be read). It also prints "session RATE BLOCK" once
-- the session exists and "rolled POSITION" once the transport has stopped again; "error WHAT"
-- and exit code 1 when something fails.
--
-- Ardour objects are held only inside functions, and garbage is collected before the session is
-- closed: a reference that outlives the session can keep ardour7-lua from ever closing it.

local folder, uniqueId, rollSeconds, mode = arg[1], arg[2], tonumber(arg[3]), arg[4]
local name = "lights"
local rampSeconds = 2
local lookEvery = 100000 -- microseconds
local universeParameter = 512
local tracks = {
  { name = "Universe 1", universe = 0, from = 0.0, to = 1.0, channel2 = 0.25 },
  { name = "Universe 2", universe = 1 / 63, from = 1.0, to = 0.0, channel2 = 0.75 },
}
local blocks = { "/dev/shm/dmx512map_ruk", "/dev/shm/dmx512map_ruk_2" }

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

-- The plug-in on the named track; ardour7-lua crashes when a parameter past the plug-in's last
-- one is set, so a plug-in without the universe parameter is refused first.
local function pluginOn(trackName)
  local route = Session:route_by_name(trackName)
  if route:isnil() then fail("no track " .. trackName) end
  local plugin = route:nth_plugin(0)
  if plugin:isnil() then fail("no plug-in on " .. trackName) end
  if plugin:to_insert():plugin(0):parameter_count() <= universeParameter then
    fail("the plug-in on " .. trackName .. " has no parameter " .. universeParameter)
  end
  return plugin
end

local function addTrack(track)
  local made = Session:new_audio_track(2, 2, nil, 1, track.name,
    ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true)
  if made:empty() then fail("no track was made") end
  local plugin = ARDOUR.LuaAPI.new_plugin(Session, uniqueId, ARDOUR.PluginType.LXVST, "")
  if plugin:isnil() then fail("Ardour knows no VST 2 plug-in with ID " .. uniqueId) end
  if made:front():add_processor_by_index(plugin, 0, nil, true) ~= 0 then
    fail("the plug-in could not be put on " .. track.name)
  end
  plugin = pluginOn(track.name)
  if not ARDOUR.LuaAPI.set_processor_param(plugin, universeParameter, track.universe) then
    fail("the universe of " .. track.name .. " could not be set")
  end
  local rate = Session:nominal_sample_rate()
  local ramp = plugin:to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, 0), false)
  ramp:alist():add(Temporal.timepos_t(0), track.from, false, false)
  ramp:alist():add(Temporal.timepos_t(rampSeconds * rate), track.to, false, false)
  ramp:set_automation_state(ARDOUR.AutoState.Play)
  if not ARDOUR.LuaAPI.set_processor_param(plugin, 1, track.channel2) then
    fail("parameter 1 of " .. track.name .. " could not be set")
  end
end

local function printUniverses()
  for index, track in ipairs(tracks) do
    local value = ARDOUR.LuaAPI.get_processor_param(pluginOn(track.name), universeParameter)
    print(string.format("universe %d %.9g", index, value))
  end
end

-- The raw entry of channel (1-512) in a block, as text; "none" when it cannot be read.
local function entryOf(block, channel)
  local file = io.open(block, "rb")
  if not file then return "none" end
  file:seek("set", 4 * channel)
  local bytes = file:read(4)
  file:close()
  if not bytes or #bytes < 4 then return "none" end
  return string.format("%.9g", (string.unpack("<f", bytes)))
end

local function now() return ARDOUR.LuaAPI.monotonic_time() end

local function look()
  local before = Session:transport_sample()
  local entries = {}
  for _, block in ipairs(blocks) do
    entries[#entries + 1] = entryOf(block, 1)
    entries[#entries + 1] = entryOf(block, 2)
  end
  print(string.format("sample %d %d %s", before, Session:transport_sample(),
    table.concat(entries, " ")))
end

local function roll()
  Session:goto_start(false)
  Session:request_roll(ARDOUR.TransportRequestSource.TRS_UI)
  local started = now()
  while not Session:transport_rolling() and now() - started < 5000000 do
    ARDOUR.LuaAPI.usleep(1000)
  end
  if not Session:transport_rolling() then fail("the transport did not start") end
  started = now()
  while now() - started < rollSeconds * 1000000 do
    ARDOUR.LuaAPI.usleep(lookEvery)
    look()
  end
  Session:request_stop(false, false, ARDOUR.TransportRequestSource.TRS_UI)
  started = now()
  while Session:transport_rolling() and now() - started < 5000000 do
    ARDOUR.LuaAPI.usleep(1000)
  end
  print(string.format("rolled %d", Session:transport_sample()))
end

startEngine()
if mode == "make" then
  if not create_session(folder, name, 48000) then fail("no session was made in " .. folder) end
  for _, track in ipairs(tracks) do addTrack(track) end
elseif mode == "open" then
  if not load_session(folder, name) then fail("the session in " .. folder .. " did not open") end
  printUniverses()
else
  fail("the mode is make or open, not " .. tostring(mode))
end
print(string.format("session %d %d", Session:nominal_sample_rate(), Session:get_block_size()))
collectgarbage()
roll()
if mode == "make" then Session:save_state("", false, false, false, false, false) end
collectgarbage()
close_session()
io.stdout:flush()
