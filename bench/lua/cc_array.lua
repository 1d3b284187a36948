local N = tonumber(arg[1])
local a = {}
for j = 1, 1000 do a[j] = 0 end
local t0 = os.clock()
local s = 0
for i = 0, N - 1 do
  local k = i % 1000 + 1
  a[k] = a[k] + i
  s = s + a[k]
end
print(os.clock() - t0, s)
