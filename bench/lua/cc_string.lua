local N = tonumber(arg[1])
local t0 = os.clock()
local t = ""
for i = 0, N - 1 do
  t = t .. "x"
  if #t >= 1000 then t = "" end
end
print(os.clock() - t0, #t)
