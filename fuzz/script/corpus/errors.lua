Fuzz = setmetatable({}, {__index = function(t, k) return function() error(k) end end})
function Fuzz.Fnc1(o) IsLucky(1) end
function Fuzz.Fnc2(o) while true do end end
function Fuzz.Fnc3(o) local s = 'x' for i = 1, 40 do s = s .. s end end
function Fuzz.KillSfx(o) obj0 = nil end
