.I120;;17:
.N;19:
.M50:
IN;SP1;
DT;
RO 90;
IP;IW -900 ,-700  900 ,  700  ;
LT ;
PU;PA -600 ,-400 ;PR;
PD
0, 50 ,
0,-100 ,
0, 50 ,
-50 ,0,
 100 ,0,
-50 ,0;PU;
PU;
SI .2 , .3 ;
PU;LT;SP 2  ;
PU;PA -300 , 200 ;PR;
PM0;PU 50 ,0;PD0, 50 ,-100 ,0,
0,-100 , 100 ,0,0, 50 ;PM2;FT1,50,0;FP;EP;
PU;
PU ; PA -200  , 200  ;
LB4521
PU ;
PU;PA -300 ,-200 ;PR;
PM0;PU 40 0,
PD-40 , 50 ,
-40 ,-50 ,
 40 ,-50 ,
 40 , 50 ;PU;PM2;EP;
PU;
PU;LT 3 , 1 ;
VS3;CV1,500;
PU;PA  100 ,  100  ;
PD ; PA  500 , 150  ;
PD ; PA  400 , 500  ;
PD ; PA  100 ,  100  ;
VS15;CV 0;
PU ; PA  532  , 150  ;
LB20002
PU ;
PU;LT;
PU;LT;SP 3  ;
PU;PA  300 ,-400 ;PR;
PM0;CI 25 ,5;PM2;FT1,50,0;FP;EP;
PU;
XX1,2;
PU;PA 800 ,-600 ;PD;PA 1200 ,-600 ;PU;
SP0 ;
PU;PA 0,0;PD;PA -800,600;PU;
