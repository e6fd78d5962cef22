//===========================================================================
// Arena: a small melee map script
//===========================================================================
globals
    constant integer MAX_PLAYERS=12
    integer array   score
    trigger gg_trg_Init=null
    string  udg_Title="Arena \"Classic\" // v1.2"
    real     udg_Delay   =  -0.50
endglobals

function H2I takes handle h returns integer
    return GetHandleId(h)
endfunction

function Trig_Kill_Conditions takes nothing returns boolean
if(GetOwningPlayer(GetKillingUnit())!=GetOwningPlayer(GetTriggerUnit()))then
return true
endif
    return false
endfunction

function Trig_Kill_Actions takes nothing returns nothing
local integer id=GetPlayerId(GetOwningPlayer(GetKillingUnit()))
local unit u = GetTriggerUnit()
set score[id]=score[id]+1
if score[id]>=10 and not IsUnitType(u,UNIT_TYPE_HERO) then
call DisplayTextToForce(GetPlayersAll(),"|cffffcc00"+GetPlayerName(Player(id))+"|r wins!")
elseif score[id]<=-5 then
    call DisplayTextToForce( GetPlayersAll() , "Ouch" )
else
set udg_Delay=udg_Delay*2.0-1
endif
    loop
        exitwhen id>=MAX_PLAYERS
        call SetUnitAbilityLevel(u,'A00B',id/2)
        set id=id+1
    endloop
set u=null
endfunction

function InitTrig_Kill takes nothing returns nothing
    set gg_trg_Init=CreateTrigger()
    call TriggerRegisterAnyUnitEventBJ(gg_trg_Init,EVENT_PLAYER_UNIT_DEATH)
    call TriggerAddCondition(gg_trg_Init,Condition(function Trig_Kill_Conditions))
    call TriggerAddAction(gg_trg_Init,function Trig_Kill_Actions)
endfunction
