#!/usr/bin/env bash
# Renders the idle and splash picture weljpg.jpg (760 x 475). Run by hand when the picture changes.
set -euo pipefail
cd "$(dirname "$0")"
cjk=/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc
cjkr=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
keys=()
x=70
for k in T A V R I N; do
  keys+=(-fill 'rgba(0,0,0,0.35)' -draw "roundrectangle $((x+4)),304 $((x+84)),384 10,10"
         -fill '#f4f1ea' -draw "roundrectangle $x,298 $((x+80)),378 10,10"
         -fill '#dcd6c8' -draw "roundrectangle $((x+6)),302 $((x+74)),366 8,8"
         -fill '#1b2f57' -font "$cjk" -pointsize 34 -annotate "+$((x+27))+347" "$k")
  x=$((x+106))
done
convert -size 760x475 gradient:'#1d3b72'-'#0b1630' \
  \( -size 760x475 xc:none -fill 'rgba(255,255,255,0.05)' \
     -draw "$(for i in $(seq 0 19 760); do echo "line $i,0 $i,475"; done)" \
     -draw "$(for j in $(seq 0 19 475); do echo "line 0,$j 760,$j"; done)" \) -composite \
  -fill 'rgba(166,202,240,0.18)' -draw 'rectangle 0,410 760,475' \
  -fill '#ffd84a' -draw 'rectangle 70,64 76,150' \
  -fill white -font "$cjk" -pointsize 64 -annotate +96+126 'Tavrin' \
  -fill '#a6caf0' -font "$cjkr" -pointsize 26 -annotate +98+176 '专用网络打字竞赛系统' \
  -fill '#c8d6ee' -font "$cjkr" -pointsize 15 -annotate +100+214 '每一次击键都被公正地计数' \
  "${keys[@]}" \
  -fill '#e8eef8' -font "$cjkr" -pointsize 15 -annotate +70+448 '登录后由考试主机发放文章，点击“开始测试”即开始计时' \
  -fill '#ffd84a' -font "$cjkr" -pointsize 15 -annotate +640+448 '版本 6.3.0' \
  -quality 90 -sampling-factor 4:2:0 weljpg.jpg
