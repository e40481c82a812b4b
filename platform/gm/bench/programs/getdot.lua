-- 1M property reads on an object (a table field).
local o = { x = 1, y = 2, z = 3 }
local sum = 0
for i = 0, 999999 do
  sum = sum + o.y
end
print(sum)
