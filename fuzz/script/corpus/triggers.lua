Fuzz = {}
function Fuzz.Take(o)
  if SelectEntityInTrigger('Gate', 'ALL_PODS', 'Pod') == 1 then
    PrintDebug(EraseSpaceAtEnd('taken   '))
  end
  SelectSelectedEnterInTrigger('Gate', '', '')
  o.inside = IsEntityInTrigger('SELECTED', 'Gate')
end
function Fuzz.End(o) o.obj = GetLuaObject('CURRENT') CreatUsedMissileType('Rocket') end
