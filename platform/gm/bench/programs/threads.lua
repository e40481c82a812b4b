-- 100k coroutines that run to their end.
count = 0
local function work(i)
  count = count + 1
end
for i = 0, 99999 do
  local co = coroutine.create(work)
  coroutine.resume(co, i)
end
print(count)
