program judge;

{$mode objfpc}{$H+}

uses
  Interfaces, Forms, SysUtils, Main;

begin
  Application.CaptureExceptions := False;
  Application.Initialize;
  try
    Application.CreateForm(TMainForm, MainForm);
    Application.ProcessMessages;
    WriteLn('Loaded ', MainForm.Name);
  except
    on E: Exception do begin
      WriteLn('ExceptionOccurred ', E.ClassName, ': ', E.Message);
      Halt(1);
    end;
  end;
end.
