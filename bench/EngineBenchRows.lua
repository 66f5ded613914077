-- Anchor of the engine's body script: 10,000 rows of five fields, and on
-- each the five lines of the report's body script (two field reads by id,
-- three tests that may set an item's style), with a fresh item table per row
-- as the engine gives each scripted row its own copy of the band.
local words = {"review", "plan", "call", "write", "test", "mail"}
local rows = {}
for i = 0, 9999 do
  local text = words[i % #words + 1] .. " item " .. i
  if i % 7 == 0 then text = text .. " with a longer note that needs a second line in the report" end
  rows[#rows + 1] = {id = i + 1, when = "2026-01-01 00:00:00", dur = 0.25 + (i % 31) * 0.25,
                     actname = "Activity " .. (i % 20 + 1), note = text}
end
local styled = 0
for counter, row in ipairs(rows) do
  local items = {id = {}, when = {}, dur = {}, actname = {}, note = {}}
  local hours = tonumber(row["dur"])
  local note = tostring(row["note"])
  if hours > 6 then items.dur.style = "Warn" end
  if #note > 40 then items.note.style = "Small" end
  if counter % 2 == 0 then items.id.style = "Body" end
  if items.dur.style then styled = styled + 1 end
end
print(styled)
