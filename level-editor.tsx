<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.8" tiledversion="1.8.2" name="Tiles" tilewidth="48" tileheight="48" tilecount="24" columns="6">
 <tileoffset x="0" y="16"/>
 <image source="Tiles.bmp" trans="ff00ff" width="288" height="192"/>
</tileset>
