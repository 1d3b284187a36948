local N = tonumber(arg[1])
local t0 = os.clock()
local s = 0
for i = 0, N - 1 do
  s = s + ((i * 3) ~ (i >> 2))
end
print(os.clock() - t0, s)
