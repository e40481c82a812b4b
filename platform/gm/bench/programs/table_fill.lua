-- Fill a table with 1M integer keys, then walk it.
local t = {}
for i = 0, 999999 do
  t[i] = i % 100
end
local sum = 0
for k, v in pairs(t) do
  sum = sum + v
end
print(sum)
