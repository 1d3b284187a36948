local N = tonumber(arg[1])
local t0 = os.clock()
local s = ""
for k = 0, N - 1 do
  s = s .. "x"
  if #s >= 1000 then s = "" end
end
print(os.clock() - t0, #s)
