local N = tonumber(arg[1])
local t0 = os.clock()
local s = 0
for i = 0, N - 1 do
  local j = i % 10007
  s = s + j * j % 7
end
print(os.clock() - t0, s)
