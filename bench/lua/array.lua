local N = tonumber(arg[1])
local a, b = {}, {}
for j = 1, 1000 do a[j] = 0 end
for j = 1, 4000 do b[j] = 0 end
local t0 = os.clock()
for k = 0, N - 1 do
  local j = k % 1000 + 1
  a[j] = a[j] + k
  local m = k % 4000 + 1
  b[m] = (b[m] + k) & 255
end
print(os.clock() - t0, a[1])
