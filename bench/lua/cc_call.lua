local N = tonumber(arg[1])
local function triple(v) return v * 3 end
local t0 = os.clock()
local s = 0
for i = 0, N - 1 do
  s = s + triple(i % 1000)
end
print(os.clock() - t0, s)
