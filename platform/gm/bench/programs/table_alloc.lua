-- 1M small tables, each dropped at once.
local n = 0
for i = 0, 999999 do
  local p = { x = i, y = 2 }
  n = n + p.y
end
print(n)
