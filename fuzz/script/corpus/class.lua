Fuzz = {count = 0}
function Fuzz.Update(o) o.count = o.count + 1 StartClock('CURRENT', 0.5, o.count) end
function Fuzz.Init(o) SetGlobalVariable('laps', 3) o.laps = GetGlobalVariable('laps') end
function Fuzz.Clock(o, n) if n < 3 then StartClock('Pod1', 0, n + 1) end end
function Fuzz.Notify(o, event, param) o.last = event end
function Fuzz.Popup(o, a, b) o.answer = a + b end
