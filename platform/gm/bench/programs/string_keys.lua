-- 200k string keys built by concatenation.
local t = {}
for i = 0, 199999 do
  t["k" .. i] = i
end
print(t["k199999"] + t["k12345"])
