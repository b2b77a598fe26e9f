Fuzz = {}
function Fuzz.Update(o) xpcall(function() while true do end end, function() while true do end end) end
function Fuzz.Init(o) xpcall(error, function() while true do end end) end
function Fuzz.Take(o)
  local looping = setmetatable({}, {__tostring = function() while true do end end})
  pcall(tostring, looping)
end
function Fuzz.End(o) coroutine.wrap(function() pcall(xpcall, error, function() while true do end end) end)() end
function Fuzz.Fnc1(o) local t = {} for i = 1, 1e7 do t[i] = string.rep('m', 1e3) .. i end end
