-- Orvane's captures in Wireshark and tshark: a dissector for link type 147 (LINKTYPE_USER0),
-- where each record is one read from the operator interface's dashboard port, bytes exactly
-- as the read returned them. It runs the stream through the same framer and acceptance as
-- the dashboard, across records (a frame may arrive in two reads), so the packets it calls
-- accepted are those `orvane-tool decode --csv` writes a row for, in the record that holds
-- each packet's last byte:
--   tshark -X lua_script:/usr/share/orvane/wireshark/orvane.lua -r match.pcap -V
--   tshark -X lua_script:... -r match.pcap -T fields -e orvane.battery
-- An accepted packet shows every signal, the battery in volts, team, channel and sequence; a
-- bad CRC is an expert warning, a sequence gap a note, a frame cut short a warning.
--
-- The stream is framed once, in record order, on the first pass; later passes (Wireshark's
-- GUI redissecting a record) read what that pass found.

local PACKET_SIZE = 24

local orvane = Proto("orvane", "Orvane dashboard stream")

-- The signals under their dashboard labels: 32 lamps (byte and bit), then 13 read-outs.
local LAMPS = {
    {23, "Tether Detect"}, {23, "No Data"}, {23, "Valid Rx"}, {23, "Basic Init Error"},
    {23, "Low Battery"}, {23, "Basic Run Error"}, {23, "Basic Run"}, {23, "Aux Fuse"},
    {17, "PWM 1 Forward"}, {17, "PWM 1 Reverse"}, {17, "PWM 2 Forward"}, {17, "PWM 2 Reverse"},
    {17, "Relay 1 Reverse"}, {17, "Relay 1 Forward"}, {17, "Relay 2 Reverse"},
    {17, "Relay 2 Forward"},
}
for k = 1, 16 do
    LAMPS[#LAMPS + 1] = {k <= 8 and 1 or 3, "Switch " .. k}
end
local READOUTS = {
    {0, "Analog 1"}, {2, "Analog 2"}, {4, "Analog 3"}, {6, "Analog 4"}, {8, "Analog 5"},
    {10, "Analog 6"}, {12, "Analog 7"}, {16, "Port 2 Y-axis"}, {18, "Port 1 Y-axis"},
    {19, "Port 4 Y-axis"}, {20, "Port 3 Y-axis"}, {21, "Port 2 Wheel"}, {22, "Port 1 Wheel"},
}

-- "Port 2 Y-axis" -> "port_2_y_axis".
local function field_name(label)
    return (label:lower():gsub("[^%w]+", "_"))
end

local f = {
    sequence = ProtoField.uint8("orvane.sequence", "Sequence", base.DEC),
    team = ProtoField.uint16("orvane.team", "Team", base.DEC),
    channel = ProtoField.uint8("orvane.channel", "Channel", base.DEC, nil, 0x3F),
    -- The read-out's text, as decode --csv writes it ("12.1"); the tenths are for filters
    -- (orvane.battery_tenths < 110), as a number of volts would not compare exactly.
    battery = ProtoField.string("orvane.battery", "Battery (V)"),
    battery_tenths = ProtoField.uint16("orvane.battery_tenths", "Battery, tenths of a volt",
                                       base.DEC),
    battery_raw = ProtoField.uint8("orvane.battery_raw", "Battery, raw", base.DEC),
    crc = ProtoField.uint16("orvane.crc", "CRC", base.HEX),
    status = ProtoField.string("orvane.status", "Status"),
    stray = ProtoField.bytes("orvane.stray", "Bytes thrown away"),
}
local lamp_fields, readout_fields = {}, {}
for n, lamp in ipairs(LAMPS) do
    local bit = (n - 1) % 8
    lamp_fields[n] = ProtoField.bool("orvane." .. field_name(lamp[2]), lamp[2], 8, nil,
                                     2 ^ bit)
end
for n, readout in ipairs(READOUTS) do
    readout_fields[n] = ProtoField.uint8("orvane." .. field_name(readout[2]), readout[2],
                                         base.DEC)
end
local all = {}
for _, field in pairs(f) do all[#all + 1] = field end
for _, field in ipairs(lamp_fields) do all[#all + 1] = field end
for _, field in ipairs(readout_fields) do all[#all + 1] = field end
orvane.fields = all

local e_bad_crc = ProtoExpert.new("orvane.bad_crc", "Bad CRC", expert.group.CHECKSUM,
                                  expert.severity.WARN)
local e_gap = ProtoExpert.new("orvane.sequence_gap", "Sequence gap", expert.group.SEQUENCE,
                              expert.severity.NOTE)
local e_cut = ProtoExpert.new("orvane.cut_short", "Frame cut short", expert.group.MALFORMED,
                              expert.severity.WARN)
orvane.experts = {e_bad_crc, e_gap, e_cut}

-- 16-bit exclusive or: the bit library where this Wireshark's Lua has one, else arithmetic.
local bxor = (bit32 and bit32.bxor) or (bit and bit.bxor) or function(a, b)
    local result, place = 0, 1
    while a > 0 or b > 0 do
        local x, y = a % 2, b % 2
        if x ~= y then result = result + place end
        a, b, place = (a - x) / 2, (b - y) / 2, place * 2
    end
    return result
end

-- CRC-16, polynomial 0x6F63 reflected (0xC6F6), initial value 0, no final xor, one byte at a
-- time from a table.
local CRC_TABLE = {}
for i = 0, 255 do
    local c = i
    for _ = 1, 8 do
        if c % 2 == 1 then c = bxor((c - 1) / 2, 0xC6F6) else c = c / 2 end
    end
    CRC_TABLE[i] = c
end
-- The bytes the CRC covers, in order: all but 13 and 15, which hold it (low byte first).
local CRC_ORDER = {}
for i = 0, PACKET_SIZE - 1 do
    if i ~= 13 and i ~= 15 then CRC_ORDER[#CRC_ORDER + 1] = i end
end

-- The residual of a 24-byte packet (0-based table of numbers): 0 when it is good.
local function crc_residual(p)
    local crc = 0
    for _, i in ipairs(CRC_ORDER) do
        crc = bxor(math.floor(crc / 256), CRC_TABLE[bxor(crc % 256, p[i])])
    end
    return bxor(crc, p[13] + 256 * p[15])
end

-- The battery read-out from its raw byte, in tenths of a volt (4 .. 161), and as its text.
local function volts_tenths(raw)
    return math.floor(raw * 79 / 128) + 4
end
local function volts_text(raw)
    local tenths = volts_tenths(raw)
    return string.format("%d.%d", math.floor(tenths / 10), tenths % 10)
end

-- The link's state across records, and what the first pass found in each record.
local link, found

function orvane.init()
    link = {buffer = {}, fill = 0, in_sync = false, previous = 0, expected = nil,
            first = {}}  -- first: where each buffered byte stood (record, offset)
    found = {}
end

local function packet_of(buffer)
    local p = {}
    for i = 0, PACKET_SIZE - 1 do p[i] = buffer[i + 1] end
    return p
end

-- Acceptance as the dashboard does it: CRC first, then the sequence number, which every
-- packet, good or bad, makes the next one's expected number.
local function accept(p)
    local result = {packet = p, sequence = p[11]}
    local residual = crc_residual(p)
    if residual ~= 0 then
        result.status, result.residual = "bad CRC", residual
    elseif link.expected ~= nil and link.expected ~= p[11] then
        result.status, result.expected = "out of sequence", link.expected
    else
        result.status = "accepted"
    end
    link.expected = (p[11] + 1) % 256
    return result
end

-- The framer over one record's bytes; returns what it found there, in order.
local function frame(number, tvb)
    local events = {}
    local L = link
    for offset = 0, tvb:len() - 1 do
        local b = tvb(offset, 1):uint()
        L.fill = L.fill + 1
        L.buffer[L.fill] = b
        L.first[L.fill] = {number, offset}
        if b == 0xFF and L.previous == 0xFF and L.fill > 1 then
            if L.in_sync or L.fill > 2 then
                events[#events + 1] = {kind = L.in_sync and "cut" or "stray", count = L.fill - 2}
            end
            L.fill, L.in_sync = 0, true
        elseif L.fill >= PACKET_SIZE then
            if L.in_sync then
                local event = accept(packet_of(L.buffer))
                event.kind = "packet"
                local start = L.first[1]
                -- The bytes' place in this record when the whole packet arrived in it.
                if start[1] == number then event.offset = start[2] end
                events[#events + 1] = event
            else
                events[#events + 1] = {kind = "stray", count = L.fill}
            end
            L.fill, L.in_sync = 0, false
        end
        L.previous = b
    end
    return events
end

local function packet_tvb(event, tvb)
    if event.offset ~= nil then return tvb(event.offset, PACKET_SIZE):tvb() end
    local bytes = ByteArray.new()
    bytes:set_size(PACKET_SIZE)
    for i = 0, PACKET_SIZE - 1 do bytes:set_index(i, event.packet[i]) end
    return bytes:tvb("Orvane packet #" .. event.sequence)
end

local function add_packet(tree, event, tvb)
    local p = event.packet
    local data = packet_tvb(event, tvb)
    local item = tree:add(orvane, data(), "Packet #" .. event.sequence .. ", " .. event.status)
    item:add(f.status, data(), event.status)
    item:add(f.sequence, data(11, 1))
    item:add(f.crc, data(13, 1), p[13] + 256 * p[15])
    if event.status == "bad CRC" then
        item:add_proto_expert_info(e_bad_crc, string.format("Bad CRC: residual %02X:%02X",
            math.floor(event.residual / 256), event.residual % 256))
        return "#" .. event.sequence .. " bad CRC"
    end
    if event.status == "out of sequence" then
        local lost = (event.sequence - event.expected) % 256
        item:add_proto_expert_info(e_gap, string.format(
            "Sequence gap: expected #%d, got #%d (%d %s missing); refused, as the dashboard does",
            event.expected, event.sequence, lost, lost == 1 and "frame" or "frames"))
        return "#" .. event.sequence .. " out of sequence"
    end
    item:add(f.team, data(5, 3), (p[5] % 16) * 256 + p[7])
    item:add(f.channel, data(9, 1))
    item:add(f.battery, data(14, 1), volts_text(p[14]))
    item:add(f.battery_tenths, data(14, 1), volts_tenths(p[14]))
    item:add(f.battery_raw, data(14, 1))
    local lamps = item:add(orvane, data(), "Lamps")
    for n, lamp in ipairs(LAMPS) do lamps:add(lamp_fields[n], data(lamp[1], 1)) end
    local readouts = item:add(orvane, data(), "Read-outs")
    for n, readout in ipairs(READOUTS) do readouts:add(readout_fields[n], data(readout[1], 1)) end
    return "#" .. event.sequence .. " " .. volts_text(p[14]) .. " V"
end

function orvane.dissector(tvb, pinfo, tree)
    pinfo.cols.protocol = "ORVANE"
    local events = found[pinfo.number]
    if events == nil then
        if pinfo.visited then return end  -- a record the first pass never reached
        events = frame(pinfo.number, tvb)
        found[pinfo.number] = events
    end
    local root = tree:add(orvane, tvb(), string.format("Orvane read, %d bytes", tvb:len()))
    local info = {}
    for _, event in ipairs(events) do
        if event.kind == "packet" then
            info[#info + 1] = add_packet(root, event, tvb)
        elseif event.kind == "cut" then
            local item = root:add(orvane, tvb(), event.count .. " bytes of a frame cut short")
            item:add_proto_expert_info(e_cut, "Frame cut short by the next sync marker")
            info[#info + 1] = "cut short"
        else
            root:add(orvane, tvb(), event.count .. " bytes out of sync, thrown away")
        end
    end
    pinfo.cols.info = string.format("%d bytes", tvb:len()) ..
                          (#info > 0 and ": " .. table.concat(info, ", ") or "")
    return tvb:len()
end

DissectorTable.get("wtap_encap"):add(wtap_encaps and wtap_encaps.USER0 or wtap.USER0, orvane)
